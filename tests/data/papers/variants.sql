-- A paper with an A and a B variant for the batch builders: VA-1
-- (countOfUsed 1) and VB-1 (countOfUsed 2) are operation questions with an
-- answer material and rule items, C-1 and C-2 choice questions for both
-- variants; P0 is an old paper. Students of batch B1 with codes ending in
-- 0, 1, 2, 9, a letter and none (guids ending in 0, 1, 2, 9, a and e), one
-- of batch B2 (guid ending in f).
delete from Zizezizidi_Assessment;
delete from Zizezizidi_AssessmentItem;
delete from Zizezizidi_Option;
delete from Zizezizidi_RUDMaterial;
delete from Zizezizidi_RUDRuleItem;
delete from Examination_ExamCode;
delete from Examination_Student;
insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid,Zizezizidi_Assessment_dbstate,Zizezizidi_Assessment_title) values
 ('P0',0,'旧试卷'),('P1',1,'期末试卷');
insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_countOfUsed,Zizezizidi_AssessmentItem_content,Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score,FK_Zizezizidi_Assessment_AssessmentItem_Guid) values
 ('VA-1',5,1,'<p>Word A</p>','',10,'P1'),
 ('VB-1',7,2,'<p>Excel B</p>','',10,'P1'),
 ('C-1',1,0,'<p>单选</p>','oa',2,'P1'),
 ('C-2',3,0,'<p>判断</p>','T',2,'P1'),
 ('OLD-1',5,1,'<p>旧</p>','',10,'P0');
insert into Zizezizidi_Option(Zizezizidi_Option_guid,Zizezizidi_Option_iD,Zizezizidi_Option_content,FK_Zizezizidi_AssessmentItem_Option_Guid) values
 ('OA',1,'甲','C-1'),('OB',2,'乙','C-1');
insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_fileName,Zizezizidi_RUDMaterial_content,Zizezizidi_RUDMaterial_size,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values
 ('MA-1','a.doc','DOC-A',5,'VA-1'),('MB-1','b.xls','XLS-B',5,'VB-1'),('MO-1','o.doc','OLD',3,'OLD-1');
insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_rudSectionDescription,Zizezizidi_RUDRuleItem_rudItemDescription,Zizezizidi_RUDRuleItem_weight,Zizezizidi_RUDRuleItem_extend,Zizezizidi_RUDRuleItem_args,Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values
 ('RA2','字体','标题',1,'E','黑体','1','VA-1'),('RA1','段落','行距',2,'E','1.5','2','VA-1'),
 ('RB1','公式','求和',3,'E','B2:B9','1','VB-1'),('RO1','旧','旧',1,'','','','OLD-1');
insert into Examination_ExamCode(Examination_ExamCode_guid,Examination_ExamCode_createDate) values ('EXAM1','2024-06-01');
insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_examBatchGuid,Examination_Student_dbstate) values
 ('5e0b6a52-0000-4000-8000-000000000000','C10','B1',0),('5e0b6a52-0000-4000-8000-000000000001','C11','B1',0),('5e0b6a52-0000-4000-8000-000000000002','C12','B1',0),
 ('5e0b6a52-0000-4000-8000-000000000009','C19','B1',0),('5e0b6a52-0000-4000-8000-00000000000a','C1X','B1',0),('5e0b6a52-0000-4000-8000-00000000000e','','B1',0),
 ('5e0b6a52-0000-4000-8000-00000000000f','C21','B2',0);
