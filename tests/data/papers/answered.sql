-- An active paper for the answered-paper tests: two single-choice questions
-- of different points, a multiple-choice, a judgement and two Word
-- questions, guids stored in upper case; W-1's answer document name holds
-- backslashes and quotes, S-1's text a central picture path.
delete from Zizezizidi_Assessment;
delete from Zizezizidi_AssessmentItem;
delete from Zizezizidi_Option;
delete from Zizezizidi_RUDMaterial;
delete from Zizezizidi_RUDRuleItem;
delete from CMS_Image;
insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid,Zizezizidi_Assessment_dbstate) values ('P1',1);
insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_content,Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score,Zizezizidi_AssessmentItem_commitdocname,FK_Zizezizidi_Assessment_AssessmentItem_Guid) values
 ('S-1',1,'<p>单选一 <img src="appcode/AssessmentItemImage/img1"></p>','sb1',2,'','P1'),
 ('S-2',1,'<p>单选二</p>','sa2',3,'','P1'),
 ('M-1',2,'<p>多选</p>','ma,mc',4,'','P1'),
 ('J-1',3,'<p>判断</p>','T',2,'','P1'),
 ('W-1',5,'<p>Word 一</p>','',10,'c:\doc\it''s "a".doc','P1'),
 ('W-2',5,'<p>Word 二</p>','',10,'w2.doc','P1');
insert into Zizezizidi_Option(Zizezizidi_Option_guid,Zizezizidi_Option_iD,Zizezizidi_Option_content,FK_Zizezizidi_AssessmentItem_Option_Guid) values
 ('SA1',1,'甲','S-1'),('SB1',2,'乙','S-1'),
 ('SA2',1,'丙','S-2'),('SB2',2,'丁','S-2'),
 ('MA',1,'A','M-1'),('MB',2,'B','M-1'),('MC',3,'C','M-1');
insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_fileName,Zizezizidi_RUDMaterial_size,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values
 ('MW1','w1.doc',0,'W-1'),('MW2','w2.doc',0,'W-2');
insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_weight,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values
 ('RW1',1,'W-1'),('RW2',1,'W-2');
insert into CMS_Image(CMS_Image_guid,CMS_Image_fileName) values ('img1','a.png');
