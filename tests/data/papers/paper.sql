-- The fixture paper: P1 is active (choice, multiple choice, judgement,
-- Word with a sub-question, Excel with a sub-question of type 1, typing),
-- P0 is an old paper. Q2's content holds quotes, a backslash and a
-- newline; Q1's a central picture path.
insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid,Zizezizidi_Assessment_dbstate,Zizezizidi_Assessment_title) values
 ('P1',1,'期末试卷'),('P0',0,'旧试卷');
insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_title,Zizezizidi_AssessmentItem_content,Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score,Zizezizidi_AssessmentItem_keys,Zizezizidi_AssessmentItem_sortID,FK_Zizezizidi_Assessment_AssessmentItem_Guid,FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid) values
 ('Q1',1,'单选一','<p>图 <img src="appcode/AssessmentItemImage/a.png"> 与 APPCODE/AssessmentItemImage/b.png</p>','A',2,'K1',1,'P1',''),
 ('Q1B',1,'单选二','<p>另一题</p>','B',2,'K9',2,'P1',''),
 ('Q2',2,'多选','多选 "引号" \ 反斜杠' || char(10) || '换行','AB',2,'K2',1,'P1',''),
 ('Q3',3,'判断','<p>判断</p>','1',2,'K1',1,'P1',''),
 ('Q5',5,'Word','<p>Word 操作</p>','',10,'',1,'P1',''),
 ('Q5A',5,'Word 子题','<p>子题</p>','',0,'',1,'P1','Q5'),
 ('Q7',7,'Excel','<p>Excel 操作</p>','',10,'',1,'P1',''),
 ('Q7A',1,'Excel 子题','<p>子题</p>','',0,'',1,'P1','Q7'),
 ('Q12',12,'Dreamweaver','<p>网页</p>','',5,'',1,'P1',''),
 ('Q25',25,'打字','<p>打字</p>','',5,'',1,'P1',''),
 ('QOLD',1,'旧题','<p>旧</p>','A',2,'',1,'P0','');
insert into Zizezizidi_Option(Zizezizidi_Option_guid,Zizezizidi_Option_iD,Zizezizidi_Option_content,FK_Zizezizidi_AssessmentItem_Option_Guid) values
 ('o1a',1,'甲 "a"','Q1'),('o1b',2,'乙 <img src="appcode/AssessmentItemImage/c.png">','Q1'),('o1c',3,'丙','Q1'),('o1d',4,'丁','Q1'),
 ('o2a',1,'A','Q2'),('o2b',2,'B','Q2'),('o2c',3,'C\D','Q2'),('o2d',4,'D','Q2'),('o2e',5,'E','Q2'),
 ('o0a',1,'旧','QOLD');
insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_fileName,Zizezizidi_RUDMaterial_content,Zizezizidi_RUDMaterial_size,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values
 ('M5','word.doc','WORD-DOC',8,'Q5'),('M7','excel.xls','EXCEL-DOC',9,'Q7');
insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_rudSectionID,Zizezizidi_RUDRuleItem_rudSectionDescription,Zizezizidi_RUDRuleItem_rudItemID,Zizezizidi_RUDRuleItem_rudItemDescription,Zizezizidi_RUDRuleItem_weight,Zizezizidi_RUDRuleItem_args,Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values
 ('R1',1,'字体',1,'标题字体','1','黑体','1','Q5'),
 ('R2',1,'段落',2,'<b>行距</b>','1','1.5 & 2',' yes ','Q5'),
 ('R3',2,'页面',3,'纸张','2','A4','ABC','Q5'),
 ('R7',1,'公式',1,'求和','3','B2:B9','1','Q7'),
 ('RX',1,'旧规则',1,'无题','4','','1','QNONE');
insert into CMS_Image(CMS_Image_guid,CMS_Image_fileName) values ('img1','a.png'),('img2','b.jpeg'),('img3','noext');
